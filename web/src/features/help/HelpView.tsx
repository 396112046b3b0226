/** The help centre inside the help drawer: its articles and search come with its own work. */
export function HelpView() {
  return <div data-testid="help-centre" />;
}
