// What the help drawer keeps between openings: the typed query and the chosen
// category (article mode is left on closing: it lives in the drawer's view).
import { create } from "zustand";
import type { HelpCategory } from "./articles";

interface HelpState {
  query: string;
  category: HelpCategory | "all";
  setQuery: (query: string) => void;
  setCategory: (category: HelpCategory | "all") => void;
}

export const useHelpStore = create<HelpState>((set) => ({
  query: "",
  category: "all",
  setQuery: (query) => set({ query }),
  setCategory: (category) => set({ category }),
}));
