import type { ReactNode } from "react";
import { LocaleSwitcher } from "../i18n/LocaleSwitcher";
import { Card, CardScreen, type CardProps } from "./Card";
import { Wordmark } from "./Wordmark";

/**
 * The card of the screens before the frame (sign-in, the wizard's steps, the
 * unlock view): centred on the screen, the language switcher in its corner,
 * the wordmark on top. Its styles are the card's.
 */
export function EntryCard({ children, width = "narrow", ...card }: Omit<CardProps, "corner" | "title" | "width"> & { width?: "narrow" | "medium"; children: ReactNode }) {
  return (
    <CardScreen>
      <Card {...card} width={width} corner={<LocaleSwitcher />}>
        <Wordmark size="lg" />
        {children}
      </Card>
    </CardScreen>
  );
}
