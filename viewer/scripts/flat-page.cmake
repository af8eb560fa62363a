# Writes the page IN to OUT with its scripts and styles named without their folders, as the
# built site and the installed replay page hold every file side by side (the class server
# serves the site's files by name):
#   cmake -DIN=viewer/index.html -DOUT=site/index.html -P flat-page.cmake
file(READ ${IN} page)
string(REGEX REPLACE "(src|href)=\"(/?)(logic|views|runner|styles)/" "\\1=\"\\2" page "${page}")
file(WRITE ${OUT}.new "${page}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
