# Compiles a target's sources in batches of 16, one translation unit a batch: loading the
# precompiled Qt headers once a batch in place of once a file makes the target's build about five
# times cheaper (the load, not the code, was most of a small file's compile).
# Sources in a batch share one file scope: two files with an anonymous-namespace helper of the same
# name, or a `using namespace` that makes a later call ambiguous, cannot share one. Such a file is
# listed after EXCLUDE (paths relative to the source root) and compiled alone:
# scripts/unity-excludes.py prints the list for the first kind; the build names a file that
# collides ("redefinition of '{anonymous}::...'", "call of overloaded ... is ambiguous").
function(nuvarin_unity_build target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    foreach(file IN LISTS arg_EXCLUDE)
        set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
endfunction()
