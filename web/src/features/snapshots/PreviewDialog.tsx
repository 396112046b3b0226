import { useEffect } from "react";
import type { BrowseEntry } from "../../bridge";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, formatSize } from "../../kit";
import { browseErrorText } from "./browse_text";
import { useBrowsePreview } from "./queries";

/**
 * The text of a small file of a snapshot, read by the core without restoring
 * it. Shown as text only: React puts it into the page as text, so markup in
 * an e-invoice is never interpreted.
 */
export function PreviewDialog({ snapshotId, entry, onClose }: { snapshotId: string; entry: BrowseEntry; onClose: () => void }) {
  const t = useT();
  const preview = useBrowsePreview(snapshotId, entry.path);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  const title = t("desktop.browse.previewTitle", { name: entry.name });
  return (
    <div className="browse-backdrop" onClick={onClose}>
      <div className="browse-dialog browse-preview" role="dialog" aria-modal="true" aria-label={title} data-testid="browse-preview-dialog"
        onClick={(e) => e.stopPropagation()}>
        <header className="browse-dialog__head">
          <h2 title={entry.path}>{title}</h2>
          <span className="browse-muted">{formatSize(entry.size)}</span>
        </header>
        {preview.isLoading && <p className="browse-muted">{t("desktop.browse.previewLoading")}</p>}
        {preview.isError && <Alert testId="browse-preview-error">{browseErrorText(t, preview.error)}</Alert>}
        {preview.data && (
          <>
            <p className="browse-muted">
              {t(preview.data.encoding === "windows-1254" ? "desktop.browse.previewLegacy" : "desktop.browse.previewNote")}
            </p>
            <pre className="browse-preview__text" data-testid="browse-preview-text" tabIndex={0}>
              {preview.data.text}
            </pre>
          </>
        )}
        <div className="browse-dialog__actions">
          <Button testId="browse-preview-close" onClick={onClose} autoFocus>
            {t("desktop.browse.previewClose")}
          </Button>
        </div>
      </div>
    </div>
  );
}
