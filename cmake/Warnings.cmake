# Every target of ours compiles with these; third-party headers are included as system headers.
function(glimmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
