# Sourced: the ccache lives outside the clone so a CI run reuses the objects of the session before it.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/nuvarin-ccache}
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
