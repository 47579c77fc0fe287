# cmake -DIN=FILE -DOUT=FILE -DVERSION=V [-DMAINTAINER=M] [-DGZIP=PROGRAM] -P ConfigureText.cmake
# Writes IN to OUT with @PROJECT_VERSION@ (and @KF_PACKAGE_MAINTAINER@) replaced, and with GZIP
# also OUT.gz, compressed as Debian wants (-9n: no name or time stamp, so the package is
# reproducible). Only these placeholders are replaced: a manual page may hold other @ signs.
file(READ ${IN} text)
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
if(DEFINED MAINTAINER)
  string(REPLACE "@KF_PACKAGE_MAINTAINER@" "${MAINTAINER}" text "${text}")
endif()
file(WRITE ${OUT} "${text}")
if(GZIP)
  execute_process(COMMAND ${GZIP} -9n -c ${OUT} OUTPUT_FILE ${OUT}.gz RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GZIP} failed on ${OUT}")
  endif()
endif()
