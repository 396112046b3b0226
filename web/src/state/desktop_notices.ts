// Browser mode's notices of critical notifications: with no desktop
// notification area, the core pushes its list ("desktop_notifications_changed")
// and the frame draws it. In the window the list stays empty: the desktop
// shows them.
import { useEffect } from "react";
import { create } from "zustand";
import { invoke, listen, type DesktopNotice, type DesktopNotices } from "../bridge";

interface DesktopNoticesState {
  version: number;
  notices: readonly DesktopNotice[];
  /** Keeps the newer of the held list and `list` (an event and a read may cross). */
  setNotices: (list: DesktopNotices) => void;
}

export const useDesktopNoticesStore = create<DesktopNoticesState>((set) => ({
  version: -1,
  notices: [],
  setNotices: (list) => set((held) => (list.version >= held.version ? { version: list.version, notices: list.notices } : held)),
}));

/** The notices as the core lists them, kept in step while the caller is shown. */
export function useDesktopNotices(): readonly DesktopNotice[] {
  const setNotices = useDesktopNoticesStore((s) => s.setNotices);
  useEffect(() => {
    const off = listen("desktop_notifications_changed", setNotices);
    invoke("desktop_notifications_list")
      .then(setNotices)
      .catch(() => {});
    return off;
  }, [setNotices]);
  return useDesktopNoticesStore((s) => s.notices);
}

/** Opening a notice is the desktop's click: marked read, taken off the list. */
export function openDesktopNotice(id: string): void {
  void invoke("desktop_notification_open", { id }).catch(() => {});
}

/** Taken off the list; the notification stays unread. */
export function dismissDesktopNotice(id: string): void {
  void invoke("desktop_notification_dismiss", { id }).catch(() => {});
}
