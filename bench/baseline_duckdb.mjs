// Clean List written as SQL for DuckDB, the tool a power user would reach for.
//
//   node baseline_duckdb.mjs MODE EMAILS REMOVE DOMAINS TEXT OUT
//
// MODE "clean": the same surviving lines as Clean List: the address check as
// one regular expression, keep-first case-insensitive de-duplication, the
// domain filter (an entry anywhere after the "@"), the text filter
// (case-sensitive), the Remove List (whole lines, letter case ignored).
// MODE "dedup": only the keep-first case-insensitive de-duplication.
// Both sort by the lower-cased line and write one line each, CR LF ended.
// Lines that are not UTF-8 are skipped (DuckDB reads text as UTF-8 only);
// they fail the address check anyway. Runs on two threads. The @duckdb/node-api package must be resolvable from
// NODE_PATH (clean_vs_baselines.sh installs it into a cache folder).
import { DuckDBInstance } from '@duckdb/node-api';

const [mode, emails, remove, domains, text, out] = process.argv.slice(2);
if (!out || (mode !== 'clean' && mode !== 'dedup')) {
  console.error('usage: baseline_duckdb.mjs clean|dedup EMAILS REMOVE DOMAINS TEXT OUT');
  process.exit(2);
}

const quote = (s) => `'${s.replaceAll("'", "''")}'`;
const unit = '\x1f';  // a delimiter no line holds: each line is one field
const lines = (path) =>
  `read_csv(${quote(path)}, header = false, columns = {'line': 'VARCHAR'}, ` +
  `delim = ${quote(unit)}, quote = '', escape = '', auto_detect = false, ` +
  `strict_mode = false, null_padding = true, ignore_errors = true)`;
const entries = (path) => `(SELECT line FROM ${lines(path)} WHERE line IS NOT NULL AND line <> '')`;

const db = await DuckDBInstance.create(':memory:', { threads: '2' });
const con = await db.connect();
// The table keeps the file's order, so rowid is the line's position.
await con.run(`CREATE TABLE t AS SELECT line FROM ${lines(emails)} WHERE line IS NOT NULL`);

const check = `regexp_full_match(line, '[A-Za-z0-9_-][A-Za-z0-9._-]*@[A-Za-z0-9._-]*\\.[A-Za-z0-9._-]*[A-Za-z0-9_-]')`;
const kept =
  mode === 'dedup'
    ? `SELECT lower(line) AS k, arg_min(line, rowid) AS line FROM t GROUP BY k`
    : `SELECT lower(line) AS k, arg_min(line, rowid) AS line FROM t WHERE ${check} GROUP BY k`;
const filters =
  mode === 'dedup'
    ? ''
    : `WHERE NOT EXISTS (SELECT 1 FROM ${entries(domains)} d
                         WHERE contains(substr(kept.line, strpos(kept.line, '@') + 1), d.line))
         AND NOT EXISTS (SELECT 1 FROM ${entries(text)} x WHERE contains(kept.line, x.line))
         AND kept.k NOT IN (SELECT lower(line) FROM ${entries(remove)})`;
await con.run(
  `COPY (SELECT line || chr(13) FROM (${kept}) kept ${filters} ORDER BY k) TO ${quote(out)} ` +
    `(FORMAT csv, HEADER false, QUOTE '', ESCAPE '', DELIMITER ${quote(unit)})`);
