# Installs the browser tests' driver (playwright-core, no browser) with
# `npm ci` as package-lock.json pins it, unless node_modules already holds
# that version; the fixture the browser tests require, so that the suite runs
# them from a fresh clone:
#   cmake -DNPM=/usr/bin/npm -DFOLDER=tools/tests/rvc-web -P BrowserDriver.cmake
# Every build folder's suite shares the source folder's node_modules: the
# lock keeps two suites from installing at once, and the second finds the
# first one's. Fails, naming the command, when npm cannot install it.
set(installed_file ${FOLDER}/node_modules/playwright-core/package.json)
# The lock is the folder's cmake.lock (ignored by git).
file(LOCK ${FOLDER} DIRECTORY GUARD PROCESS TIMEOUT 300 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
    message(FATAL_ERROR "cannot lock ${FOLDER}: ${locked}")
endif()

file(READ ${FOLDER}/package-lock.json lock)
string(JSON wanted GET "${lock}" packages node_modules/playwright-core version)
set(installed "")
if(EXISTS ${installed_file})
    file(READ ${installed_file} package)
    string(JSON installed ERROR_VARIABLE unreadable GET "${package}" version)
endif()
if(installed STREQUAL wanted)
    message("playwright-core ${wanted} is installed in ${FOLDER}/node_modules")
    return()
endif()

message("installing playwright-core ${wanted}: npm ci --prefix ${FOLDER}")
execute_process(COMMAND ${NPM} ci --prefix ${FOLDER} --no-audit --no-fund
    RESULT_VARIABLE status TIMEOUT 240)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci --prefix ${FOLDER} --no-audit --no-fund failed (${status}); "
        "the browser tests need it")
endif()
