# Copies the tracker player the page plays B with from web/node_modules into the site, or
# says that B is left out: cmake -DFROM=... -DTO=... -P copy_tracker.cmake
set(files chiptune3.js chiptune3.worklet.js libopenmpt.worklet.js LICENSE)
if(NOT EXISTS ${FROM}/chiptune3.js)
  message(STATUS "web: no tracker player in web/node_modules (npm ci in web/): the page plays only the KV preview")
  file(REMOVE_RECURSE ${TO})
  return()
endif()
file(MAKE_DIRECTORY ${TO})
foreach(file ${files})
  file(COPY_FILE ${FROM}/${file} ${TO}/${file} ONLY_IF_DIFFERENT)
endforeach()
