# Warnings for the project's own targets; third-party headers come in as system headers.
# Implementations are destroyed through their concrete type by their factory, never
# through an interface, so interfaces have protected non-virtual destructors and
# -Wnon-virtual-dtor does not apply.
function(melodex_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wformat=2
    -Werror
    # GCC 12 reports std::variant and std::optional members as maybe used
    # uninitialized once it inlines at -O2 and above (false positives in the
    # standard library's own code); the debug and sanitizer builds keep it.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-maybe-uninitialized>)
endfunction()
