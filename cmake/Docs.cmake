# The API reference: Doxygen over the public headers (and the generated
# version header), with the README as its main page and the other READMEs and
# docs/ pages as pages of their own. Every warning fails the
# build, and an undocumented public class or operation is a warning, so a
# header without its promises fails the `docs` target.
find_package(Doxygen 1.9 REQUIRED)

set(DOXYGEN_PROJECT_NAME rvc_core)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "${PROJECT_DESCRIPTION}")
set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/api)
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(DOXYGEN_IMAGE_PATH ${CMAKE_CURRENT_SOURCE_DIR})
set(DOXYGEN_FILTER_PATTERNS "*.md=sed -E -f ${CMAKE_CURRENT_SOURCE_DIR}/cmake/DocPages.sed")
set(DOXYGEN_STRIP_FROM_PATH ${CMAKE_CURRENT_SOURCE_DIR} ${RVC_CORE_GENERATED_INCLUDE_DIR})
set(DOXYGEN_STRIP_FROM_INC_PATH ${CMAKE_CURRENT_SOURCE_DIR}/include
    ${RVC_CORE_GENERATED_INCLUDE_DIR})
set(DOXYGEN_FILE_PATTERNS *.h *.md)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARNINGS YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_IF_DOC_ERROR YES)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(DOXYGEN_GENERATE_HTML YES)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_GENERATE_TREEVIEW YES)
set(DOXYGEN_SORT_MEMBER_DOCS NO)

# The pages beside the main one, each a page of the reference: the programs',
# the benchmarks', the test helpers' and those in docs/.
file(GLOB RVC_CORE_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md)
doxygen_add_docs(docs
    ${CMAKE_CURRENT_SOURCE_DIR}/README.md
    ${RVC_CORE_DOC_PAGES}
    ${CMAKE_CURRENT_SOURCE_DIR}/tools/rvc-demo/README.md
    ${CMAKE_CURRENT_SOURCE_DIR}/tools/rvc-mqtt/README.md
    ${CMAKE_CURRENT_SOURCE_DIR}/tools/rvc-web/README.md
    ${CMAKE_CURRENT_SOURCE_DIR}/bench/README.md
    ${CMAKE_CURRENT_SOURCE_DIR}/support/testing/README.md
    ${CMAKE_CURRENT_SOURCE_DIR}/include
    ${RVC_CORE_GENERATED_INCLUDE_DIR}/rvc_core_version.h
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "API reference in ${CMAKE_CURRENT_BINARY_DIR}/api/html")
