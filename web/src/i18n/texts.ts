// The shape a catalogue file of another language must have: the Turkish
// file's tree with any text at each leaf. A missing or extra key fails the
// type check.
export type Texts<T> = { readonly [K in keyof T]: T[K] extends string ? string : Texts<T[K]> };
