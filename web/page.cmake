# The page, built from the main build where emscripten is installed: a build of web/ of
# its own (the library again, for WebAssembly) in <build>/web, its static files in
# <build>/web/site, and its tests in a real browser, which skip with a message where
# emscripten, chromium or the npm packages (npm ci in web/) are missing.
find_program(KAVRIN_EMCMAKE emcmake)
find_program(KAVRIN_NODE NAMES node nodejs)
set(KAVRIN_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KAVRIN_SITE_DIR ${CMAKE_BINARY_DIR}/web/site)

if(KAVRIN_EMCMAKE AND KAVRIN_NODE)
  include(ExternalProject)
  # Under make the page's build shares the jobs of the main one (cmake -j).
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(KAVRIN_WEB_BUILD $(MAKE))
  else()
    set(KAVRIN_WEB_BUILD ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}/web)
  endif()
  ExternalProject_Add(kavrin_page
    SOURCE_DIR ${KAVRIN_WEB_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/web
    CONFIGURE_COMMAND ${KAVRIN_EMCMAKE} ${CMAKE_COMMAND} -S ${KAVRIN_WEB_DIR} -B ${CMAKE_BINARY_DIR}/web
      -DKAVRIN_CORPUS_DIR=${KAVRIN_CORPUS_DIR}
    BUILD_COMMAND ${KAVRIN_WEB_BUILD}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
  set(KAVRIN_WEB_SKIP "")
else()
  message(STATUS "web: emscripten (emcmake) or node not found: the page is not built and its tests skip")
  set(KAVRIN_WEB_SKIP "emscripten or node is not installed: the page is not built")
endif()

# Each test file is a program of its own: node FILE --site ... --programs ...
function(kavrin_web_test name file timeout)
  if(KAVRIN_WEB_SKIP)
    add_test(NAME web_${name} COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: ${KAVRIN_WEB_SKIP}")
    set_tests_properties(web_${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
    return()
  endif()
  add_test(NAME web_${name}
    COMMAND ${KAVRIN_NODE} ${KAVRIN_WEB_DIR}/tests/${file}
      --site ${KAVRIN_SITE_DIR} --programs ${CMAKE_BINARY_DIR} --corpus ${KAVRIN_CORPUS_DIR}
      --source ${PROJECT_SOURCE_DIR} --artifacts ${CMAKE_BINARY_DIR}/web-artifacts ${ARGN})
  set_tests_properties(web_${name} PROPERTIES TIMEOUT ${timeout} SKIP_RETURN_CODE 77)
endfunction()

# Each starts a browser of its own, so that CTest runs them side by side; the corpus in
# four parts of about 6 s each (three times that when the whole suite runs at -j6). The screenshots go to <build>/web-artifacts.
if(KAVRIN_TESTS)
  kavrin_web_test(demo demo.test.mjs 50)
  kavrin_web_test(musician musician.test.mjs 120)
  foreach(shard 0 1 2 3)
    kavrin_web_test(corpus_${shard} corpus.test.mjs 55 --shard ${shard}/4)
  endforeach()
  kavrin_web_test(fuzz fuzz.test.mjs 55)
  kavrin_web_test(adapt adapt.test.mjs 120)
  # The library's conversion and API tests, built for WebAssembly, under Node.
  kavrin_web_test(library_core library.mjs 50 --program core_tests)
  kavrin_web_test(library_api library.mjs 30 --program api_tests)
endif()
