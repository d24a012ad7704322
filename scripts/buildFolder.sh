# Sourced by the scripts that build (test, run, bench, benchCompare).

# cmake_fresh_for <compiler> <build folder>: KV_FRESH becomes --fresh when the
# folder was configured with another compiler, whose cache CMake would keep.
cmake_fresh_for() {
    KV_FRESH=""
    if [ -f "$2/CMakeCache.txt" ] &&
       ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?$1\$" "$2/CMakeCache.txt"; then
        KV_FRESH=--fresh
    fi
}
