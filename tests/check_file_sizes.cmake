# Checks that each file in FILES is at most LIMIT bytes: the module DLLs as
# they ship, so that a growth shows at once.
#   cmake "-DFILES=<a;b>" -DLIMIT=<bytes> -P check_file_sizes.cmake
set(failures "")
foreach(file IN LISTS FILES)
  file(SIZE "${file}" size)
  if(size GREATER LIMIT)
    list(APPEND failures "${file}: ${size} bytes, more than ${LIMIT}")
  else()
    message(STATUS "${file}: ${size} bytes")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
