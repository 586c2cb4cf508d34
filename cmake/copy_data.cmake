# Copies the contents of data/ (laid out as the program folder) beside the executable.
file(GLOB items ${SRC}/data/*)
foreach(item ${items})
  file(COPY ${item} DESTINATION ${DST})
endforeach()
