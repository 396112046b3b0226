// Finding help: the articles featured on a view, and the search over the
// active language's texts (every word of the query must occur).
import type { DesktopLocale } from "../../i18n/locales";
import type { Route } from "../../state/nav_store";
import { HELP_ARTICLES, type HelpArticle, type HelpCategory } from "./articles";

const byOrder = (a: HelpArticle, b: HelpArticle) => a.order - b.order;

/** The articles featured on `route`, smallest order first. */
export function articlesForRoute(route: Route, articles: readonly HelpArticle[] = HELP_ARTICLES): HelpArticle[] {
  return articles.filter((article) => article.relatedRoutes.includes(route)).sort(byOrder);
}

/** The articles holding every word of `query` in their title, summary or body; all of them for an empty query. */
export function searchArticles(query: string, locale: DesktopLocale, articles: readonly HelpArticle[] = HELP_ARTICLES): HelpArticle[] {
  // Unicode lower-casing without a language's rules, as the query is typed in either language.
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const sorted = [...articles].sort(byOrder);
  if (words.length === 0) return sorted;
  return sorted.filter((article) => {
    const text = article.i18n[locale];
    const haystack = [text.title, text.summary, ...text.body].join(" ").toLowerCase();
    return words.every((word) => haystack.includes(word));
  });
}

/** What the drawer lists: the search's matches, within the chosen category unless it is "all". */
export function listedArticles(query: string, category: HelpCategory | "all", locale: DesktopLocale): HelpArticle[] {
  const found = searchArticles(query, locale);
  return category === "all" ? found : found.filter((article) => article.category === category);
}
