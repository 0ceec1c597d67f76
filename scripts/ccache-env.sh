# Sourced: the ccache lives outside the clone so a CI run reuses the objects of the session before it.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/nuvarin-ccache}
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
# Precompiled headers: a .gch is newer than the compile that reads it and ccache cannot see into it;
# these let such compiles be cached all the same.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
