#!/usr/bin/env bash
# Refreshes the snapshots of outside data under data/ from the npm registry.
#
#   scripts/refresh-data.sh [DISPOSABLE_VERSION] [ROLES_VERSION]
#
# Fetches the packages with `npm pack` (default: their latest versions) into a
# temporary folder and keeps only what Quillon reads: the domain list and
# licence of disposable-email-domains-js (CC0-1.0) and the role names and
# licence of role-based-email-addresses (MIT), one entry per line, sorted, with
# a SOURCE note naming the version and the date. Needs npm and node. Run by
# hand when a newer list is wanted, then review and commit the change; nothing
# is ever downloaded at build or run time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
disposable_version=${1:-latest}
roles_version=${2:-latest}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch() {  # fetch PACKAGE VERSION -> unpacks into $work/PACKAGE
  local name=$1 version=$2
  mkdir -p "$work/$name"
  (cd "$work/$name" && npm pack --silent "$name@$version" >/dev/null && tar xzf ./*.tgz)
  node -e 'process.stdout.write(require(process.argv[1]).version)' "$work/$name/package/package.json"
}

today=$(date -u +%Y-%m-%d)

# Disposable domains: a JSON array of domain names.
name=disposable-email-domains-js
version=$(fetch "$name" "$disposable_version")
dest=$root/data/disposable
mkdir -p "$dest"
node -e '
  const list = require(process.argv[1]);
  if (!Array.isArray(list) || list.length < 1000) throw new Error("unexpected list");
  const out = [...new Set(list.map((d) => String(d).trim().toLowerCase()).filter((d) => d))].sort();
  process.stdout.write(out.join("\n") + "\n");
' "$work/$name/package/dist/dict/disposable_email_blocklist.json" >"$dest/domains.txt"
cp "$work/$name/package/LICENSE" "$dest/LICENSE"
cat >"$dest/SOURCE" <<NOTE
npm package $name $version (licence CC0-1.0), file
dist/dict/disposable_email_blocklist.json, taken on $today by
scripts/refresh-data.sh: one domain per line, lower case, sorted.
$(wc -l <"$dest/domains.txt") domains.
NOTE

# Role names: the package exports one array of local parts.
name=role-based-email-addresses
version=$(fetch "$name" "$roles_version")
dest=$root/data/roles
mkdir -p "$dest"
node -e '
  const list = require(process.argv[1]);
  if (!Array.isArray(list) || list.length < 100) throw new Error("unexpected list");
  const out = [...new Set(list.map((d) => String(d).trim().toLowerCase()).filter((d) => d))].sort();
  process.stdout.write(out.join("\n") + "\n");
' "$work/$name/package/src/index.js" >"$dest/$name.txt"
cp "$work/$name/package/LICENSE" "$dest/$name.LICENSE"
cat >"$dest/$name.SOURCE" <<NOTE
npm package $name $version (licence MIT), file src/index.js,
taken on $today by scripts/refresh-data.sh: one name per line, lower case,
sorted. $(wc -l <"$dest/$name.txt") names.
NOTE

echo "data/ refreshed: $(git -C "$root" status --short -- data | wc -l) files changed"
