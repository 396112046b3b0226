// Which job the wizard opens for editing: set by the detail's edit buttons
// just before they navigate to the wizard, taken (and cleared) by the wizard
// when it appears, so any other way into the wizard starts a new job.
let target: string | null = null;

export function editJobNext(id: string): void {
  target = id;
}

export function takeEditTarget(): string | null {
  const id = target;
  target = null;
  return id;
}
