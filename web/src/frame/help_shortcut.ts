// F1 toggles help anywhere; "?" toggles it unless it is being typed into a
// text field, a text area or an editable element.
import { useEffect } from "react";

const NON_TEXT_INPUTS = new Set(["button", "checkbox", "color", "file", "hidden", "image", "radio", "range", "reset", "submit"]);

export function isTextEntry(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toLowerCase();
  if (tag === "textarea") return true;
  if (tag === "input") return !NON_TEXT_INPUTS.has(((element as HTMLInputElement).type || "text").toLowerCase());
  return element.isContentEditable || element.closest?.("[contenteditable=''],[contenteditable='true']") != null;
}

export function isHelpShortcut(event: Pick<KeyboardEvent, "key" | "target">): boolean {
  if (event.key === "F1") return true;
  return event.key === "?" && !isTextEntry(event.target);
}

export function useHelpShortcut(toggle: () => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isHelpShortcut(event)) return;
      event.preventDefault();
      toggle();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggle]);
}
