// Turkish texts of the restore drills (keys under desktop.jobs.drill): the
// line on the dashboard and in a job's history.

export const drill = {
  passed: "son geri yükleme testi: {when}, {verified}/{checked} dosya doğrulandı",
  failed: "son geri yükleme testi başarısız: {when}, {verified}/{checked} dosya doğrulandı",
  none: "Henüz geri yükleme testi yapılmadı; ilk test zamanlanmış bir yedeğin ardından kendiliğinden çalışır.",
  warning: "{job}: yedekten geri yüklenen dosyaların bir kısmı doğrulanamadı. Yedeklerin sağlamlığını kontrol edin.",
  failures: "Doğrulanamayan dosyalar:",
  moreFailures: "… ve {count} dosya daha",
  openJob: "Görevi Aç",
} as const;
