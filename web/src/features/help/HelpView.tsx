import { useEffect, useRef, useState } from "react";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { useNavigation } from "../../state/nav_store";
import { articleUrl, HELP_CATEGORIES, HELP_SITE_BASE, type HelpArticle } from "./articles";
import { useHelpStore } from "./help_store";
import { articlesForRoute, listedArticles } from "./search";
import "./help.css";

/**
 * The help centre inside the help drawer: search, category chips, the
 * articles featured on the current view, and one article at a time. Drawn
 * only while the drawer is open, so article mode ends when it closes; the
 * query and the category stay (help_store).
 */
export function HelpView() {
  const t = useT();
  const { locale } = useLocale();
  const { route } = useNavigation();
  const { query, category, setQuery, setCategory } = useHelpStore();
  const [article, setArticle] = useState<HelpArticle | null>(null);
  const search = useRef<HTMLInputElement>(null);
  const [wantSearch, setWantSearch] = useState(true);

  // The search field takes the focus when the drawer opens, and on Ctrl/Cmd+F
  // (instead of the web view's own find), leaving an open article.
  useEffect(() => {
    if (!wantSearch || article) return;
    search.current?.focus();
    search.current?.select();
    setWantSearch(false);
  }, [wantSearch, article]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "f") {
        event.preventDefault();
        setArticle(null);
        setWantSearch(true);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (article) {
    const text = article.i18n[locale];
    return (
      <div className="help" data-testid="help-article" data-article-id={article.id}>
        <button type="button" className="help__back" onClick={() => setArticle(null)} data-testid="help-back">
          ← {t("desktop.help.back")}
        </button>
        <h3 className="help__title">{text.title}</h3>
        <p className="help__summary">{text.summary}</p>
        {text.body.map((paragraph, i) => (
          <p key={i} className="help__paragraph">
            {paragraph}
          </p>
        ))}
        <a className="help__more" href={articleUrl(article)} target="_blank" rel="noopener noreferrer" data-testid="help-read-more">
          {t("desktop.help.readMore")} →
        </a>
      </div>
    );
  }

  const featured = query.trim() === "" && category === "all" ? articlesForRoute(route) : [];
  const listed = listedArticles(query, category, locale);
  const row = (item: HelpArticle, testId: string) => (
    <li key={item.id}>
      <button type="button" className="help__row" onClick={() => setArticle(item)} data-testid={testId} data-article-id={item.id}>
        <strong>{item.i18n[locale].title}</strong>
        <span>{item.i18n[locale].summary}</span>
      </button>
    </li>
  );

  return (
    <div className="help" data-testid="help-centre">
      <input
        ref={search}
        className="help__search"
        type="search"
        value={query}
        placeholder={t("desktop.help.searchPlaceholder")}
        aria-label={t("desktop.help.searchPlaceholder")}
        onChange={(e) => setQuery(e.target.value)}
        data-testid="help-search"
      />
      <div className="help__chips" role="group">
        <button type="button" className={category === "all" ? "help__chip is-chosen" : "help__chip"} aria-pressed={category === "all"} onClick={() => setCategory("all")} data-testid="help-chip-all">
          {t("desktop.help.categoryAll")}
        </button>
        {HELP_CATEGORIES.map((c) => (
          <button
            key={c.id}
            type="button"
            className={category === c.id ? "help__chip is-chosen" : "help__chip"}
            aria-pressed={category === c.id}
            onClick={() => setCategory(c.id)}
            data-testid={`help-chip-${c.id}`}
          >
            {c.sign} {c.label[locale]}
          </button>
        ))}
      </div>
      {featured.length > 0 && (
        <section className="help__featured" data-testid="help-featured">
          <h3>{t("desktop.help.featuredTitle")}</h3>
          <ul className="help__list">{featured.map((item) => row(item, "help-featured-row"))}</ul>
        </section>
      )}
      {listed.length > 0 ? (
        <ul className="help__list" data-testid="help-results">
          {listed.map((item) => row(item, "help-row"))}
        </ul>
      ) : (
        <p className="help__none" data-testid="help-no-results">
          {t("desktop.help.noResults")}
        </p>
      )}
      <footer className="help__footer">
        <span>{t("desktop.help.footerHint")}</span>
        <a href={HELP_SITE_BASE} target="_blank" rel="noopener noreferrer" data-testid="help-site-link">
          {HELP_SITE_BASE.replace(/^https?:\/\//, "")} ↗
        </a>
      </footer>
    </div>
  );
}
