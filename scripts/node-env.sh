# Sourced by the scripts: puts the project's own Node.js first on PATH when set-up had to
# provide one (see scripts/setup.sh), so npm, the page build and the tests all run on it.
lumoset_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -x "$lumoset_root/.tools/node/bin/node" ]]; then
  export PATH="$lumoset_root/.tools/node/bin:$PATH"
fi
unset lumoset_root
