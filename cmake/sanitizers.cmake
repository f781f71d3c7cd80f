# The sanitizers' run-time options for every program the build or the tests run,
# as CANOPY_SANITIZER_ENV ("NAME=value" entries), with the one suppression file
# (tests/sanitizer.supp) split by kind: "leak:" entries for LeakSanitizer, the
# thread kinds for ThreadSanitizer, the rest for UndefinedBehaviorSanitizer (each
# tool refuses the others' kinds). Every report ends the program with a failure.
set(supp_source ${PROJECT_SOURCE_DIR}/tests/sanitizer.supp)
set(supp ${CMAKE_BINARY_DIR}/sanitizers)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${supp_source})
file(STRINGS ${supp_source} entries REGEX "^[a-z_]+:")
set(lsan "")
set(tsan "")
set(ubsan "")
foreach(entry ${entries})
  if(entry MATCHES "^leak:")
    string(APPEND lsan "${entry}\n")
  elseif(entry MATCHES "^(race|race_top|thread|mutex|signal|deadlock|called_from_lib):")
    string(APPEND tsan "${entry}\n")
  else()
    string(APPEND ubsan "${entry}\n")
  endif()
endforeach()
file(WRITE ${supp}/lsan.supp "${lsan}")
file(WRITE ${supp}/tsan.supp "${tsan}")
file(WRITE ${supp}/ubsan.supp "${ubsan}")

# A 32 MB quarantine (of 256) still holds freed memory far longer than any frame
# keeps a pointer, and saves the page faults that make the suite's hundreds of
# short processes slow. Redzones of 32 bytes (16 by default): this run-time's
# leak check takes a thread-local block that starts 16 bytes into a page for one
# with a header in front, reads a start and a size from the bytes there, and
# its tracer crashes scanning that range. With 16-byte redzones blocks of the
# larger sizes start exactly there; seen in canopy --record on an empty data
# folder, in one run of two.
set(CANOPY_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:quarantine_size_mb=32:redzone=32"
  "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${supp}/ubsan.supp"
  "TSAN_OPTIONS=suppressions=${supp}/tsan.supp:second_deadlock_stack=1:exitcode=66")
