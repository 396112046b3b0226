import type { ReactNode } from "react";
import "./ViewPage.css";

/** What the route table gives every working view (app/routes.tsx). */
export interface ViewProps {
  /** The view's title, already translated from the route table's title key. */
  title: string;
}

export interface ViewPageProps {
  /** The route's name: the section is `view-<name>` for tests. */
  name: string;
  title: string;
  subtitle?: string;
  /** Buttons at the right of the title. */
  actions?: ReactNode;
  children?: ReactNode;
}

/** The page of a working view inside the frame: title, subtitle, actions, body. */
export function ViewPage({ name, title, subtitle, actions, children }: ViewPageProps) {
  return (
    <section className="zv-view" data-testid={`view-${name}`}>
      <header className="zv-view__header">
        <div>
          <h1 className="zv-view__title" data-testid="view-title">
            {title}
          </h1>
          {subtitle && <p className="zv-view__subtitle">{subtitle}</p>}
        </div>
        {actions && <div className="zv-view__actions">{actions}</div>}
      </header>
      {children}
    </section>
  );
}
