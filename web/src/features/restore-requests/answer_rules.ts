// The answer dialog's live checks while the user types. The core makes the
// same checks before it sends anything (restore_requests_respond); these only
// decide what the dialog shows meanwhile.

/** A rejection needs this many characters after trimming. */
export const REJECT_NOTES_MIN = 5;
/** The note field takes at most this many characters. */
export const NOTES_MAX = 500;

export type AnswerMode = "accepted" | "rejected";

const EDGE_SPACE = /^[ \t\r\n\f\v]+|[ \t\r\n\f\v]+$/g;

/** Characters, not UTF-16 units: "ş" is one. */
function characters(text: string): number {
  return [...text].length;
}

export interface AnswerCheck {
  valid: boolean;
  /** Reject mode with 1 to 4 trimmed characters: the minimum-length hint shows. */
  notesRequired: boolean;
}

export function checkAnswer(mode: AnswerMode, notes: string): AnswerCheck {
  if (mode === "accepted") return { valid: true, notesRequired: false };
  const typed = characters(notes.replace(EDGE_SPACE, ""));
  return { valid: typed >= REJECT_NOTES_MIN, notesRequired: typed > 0 && typed < REJECT_NOTES_MIN };
}

/** The banner's running text: the token "%{percent}" (its percent sign included) becomes the percentage with one decimal. */
export function withPercent(template: string, percent: number): string {
  const value = percent.toFixed(1);
  return template.includes("%{percent}") ? template.replace("%{percent}", value) : template.replace("{percent}", value);
}
