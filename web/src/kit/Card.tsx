import type { ComponentPropsWithoutRef, ReactNode } from "react";
import "./Card.css";

export interface CardProps extends Omit<ComponentPropsWithoutRef<"form">, "className" | "title"> {
  /** "form" makes the card the form itself (its submit, its fields). */
  as?: "div" | "form";
  /** A heading at the top of a card inside a view. */
  title?: string;
  /** Shown in the top right corner (the language switcher of the entry screens). */
  corner?: ReactNode;
  /** "full": the width of the view's column; "narrow" and "medium": an entry screen's card. */
  width?: "full" | "narrow" | "medium";
  testId?: string;
}

/** A white, bordered box with its content in a column. */
export function Card({ as = "div", title, corner, width = "full", testId, children, ...rest }: CardProps) {
  const className = width === "full" ? "zv-card" : `zv-card zv-card--${width}`;
  const body = (
    <>
      {corner && <div className="zv-card__corner">{corner}</div>}
      {title && <h2 className="zv-card__title">{title}</h2>}
      {children}
    </>
  );
  if (as === "form") {
    return (
      <form className={className} data-testid={testId} {...rest}>
        {body}
      </form>
    );
  }
  return (
    <div className={className} data-testid={testId} {...(rest as ComponentPropsWithoutRef<"div">)}>
      {body}
    </div>
  );
}

/** The screen around one card: fills the window, the card in the middle. */
export function CardScreen({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <div className="zv-card-screen" data-testid={testId}>
      {children}
    </div>
  );
}
