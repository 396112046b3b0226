import "./Wordmark.css";

export type WordmarkSize = "sm" | "md" | "lg" | "xl" | "2xl";

export const WORDMARK_HEIGHTS: Record<WordmarkSize, number> = { sm: 28, md: 40, lg: 48, xl: 56, "2xl": 64 };

const LOCKUP = "/brand/zelvora-wordmark-light.png";
const LOCKUP_2X = "/brand/zelvora-wordmark-light@2x.png";
const SYMBOL = "/brand/zelvora-symbol.svg";

export interface WordmarkProps {
  /** Every variant shows the light artwork. */
  variant?: "light" | "dark";
  size?: WordmarkSize;
  symbolOnly?: boolean;
  ariaLabel?: string;
  /** Above 0: appended as ?v= (or &v=) so a new artwork bypasses caches. */
  version?: number;
  className?: string;
}

export function withVersion(src: string, version?: number): string {
  if (!version || version <= 0) return src;
  return `${src}${src.includes("?") ? "&" : "?"}v=${version}`;
}

export function Wordmark({ size = "md", symbolOnly = false, ariaLabel = "Zelvora", version, className }: WordmarkProps) {
  const height = WORDMARK_HEIGHTS[size];
  const common = {
    alt: ariaLabel,
    height,
    draggable: false,
    className: ["zv-wordmark", className].filter(Boolean).join(" "),
    style: { height, userSelect: "none" as const },
  };
  if (symbolOnly) {
    return <img {...common} src={withVersion(SYMBOL, version)} width={height} style={{ ...common.style, width: height }} />;
  }
  return <img {...common} src={withVersion(LOCKUP, version)} srcSet={`${withVersion(LOCKUP_2X, version)} 2x`} />;
}
