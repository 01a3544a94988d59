# Warnings for the project's own targets; third-party headers come in as system headers.
# They are warnings, not errors, unless the build asks: ./test.sh and CI configure
# with -DCMAKE_COMPILE_WARNING_AS_ERROR=ON, and `cmake --compile-no-warning-as-error`
# overrides that for a build of one's own.
# Implementations are destroyed through their concrete type by their factory, never
# through an interface, so interfaces have protected non-virtual destructors and
# -Wnon-virtual-dtor does not apply.
function(melodex_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wformat=2
    # GCC 12 reports null dereferences inside the standard library's inlined code
    # (basic_string, vector) that no path reaches: shown, never an error.
    -Wno-error=null-dereference
    # GCC 12 reports std::variant and std::optional members as maybe used
    # uninitialized once it inlines at -O2 and above (false positives in the
    # standard library's own code); the debug and sanitizer builds keep it.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-maybe-uninitialized>)
endfunction()
