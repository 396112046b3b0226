import { useEffect, useRef, useState } from "react";
import { useT } from "../../i18n/I18nProvider";
import { Button } from "../../kit";
import { checkForUpdate, downloadAndInstall, relaunch, type UpdateHandle } from "../../platform/updater";
import { isDesktopRuntime } from "../../platform/runtime";
import { checkPostponed, postponeChecks } from "./update_postponement";
import "./updates.css";

type Stage = "idle" | "available" | "downloading" | "ready" | "error";

/** The pause between "ready" and the restart, so the text can be read. */
export const RELAUNCH_DELAY_MS = 800;

/**
 * The update strip above the frame's top bar: asks once per showing of the
 * frame whether a newer version is published, offers it, and on consent has
 * the core download, verify and install it, then restarts.
 */
export function UpdateBanner() {
  const t = useT();
  const [stage, setStage] = useState<Stage>("idle");
  const [update, setUpdate] = useState<UpdateHandle | null>(null);
  const [failure, setFailure] = useState("");
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    if (checkPostponed() || !isDesktopRuntime()) return;
    checkForUpdate()
      .then((found) => {
        if (!alive.current || !found) return;
        setUpdate(found);
        setStage("available");
      })
      .catch((error: unknown) => console.warn("[updater] check failed:", error));
    return () => {
      alive.current = false;
    };
  }, []);

  const install = async () => {
    if (!update) return;
    setStage("downloading");
    setFailure("");
    try {
      // The core reports the bytes arriving (update_progress); the strip keeps
      // to one calm sentence until the package is verified and installed.
      await downloadAndInstall(update);
      if (!alive.current) return;
      setStage("ready");
      setTimeout(() => void relaunch().catch((error: unknown) => console.warn("[updater] relaunch failed:", error)), RELAUNCH_DELAY_MS);
    } catch (error) {
      if (!alive.current) return;
      setFailure(error instanceof Error ? error.message : String(error));
      setStage("error");
    }
  };

  const later = () => {
    postponeChecks();
    setStage("idle");
  };

  if (stage === "idle" || !update) return null;
  return (
    <div
      className={stage === "error" ? "update-banner update-banner--error" : "update-banner"}
      role="status"
      aria-live="polite"
      data-testid="update-banner"
      data-stage={stage}
    >
      {stage === "available" && (
        <>
          <p className="update-banner__text">
            <strong>{t("desktop.updater.availableTitle")}</strong>{" "}
            {t("desktop.updater.availableBody", { version: update.version })}
          </p>
          <div className="update-banner__actions">
            <Button variant="primary" testId="update-install" onClick={() => void install()}>
              {t("desktop.updater.installNow")}
            </Button>
            <Button testId="update-snooze" onClick={later}>
              {t("desktop.updater.snooze")}
            </Button>
          </div>
        </>
      )}
      {stage === "downloading" && <p className="update-banner__text">{t("desktop.updater.downloading")}</p>}
      {stage === "ready" && <p className="update-banner__text">{t("desktop.updater.ready")}</p>}
      {stage === "error" && (
        <>
          <p className="update-banner__text">
            {t("desktop.updater.error")}: <code data-testid="update-error">{failure}</code>
          </p>
          <div className="update-banner__actions">
            <Button testId="update-dismiss" onClick={later}>
              {t("desktop.updater.dismiss")}
            </Button>
          </div>
        </>
      )}
    </div>
  );
}
