# Shared settings for the build scripts: ccache keyed so a fresh clone hits the
# cache, and one build folder per configuration.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
