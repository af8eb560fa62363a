# Writes a learner's copy of main.cpp: the file with its pass (the text of plain.cpp) replaced by
# the text of another file, as docs/exercises.md has the learner do it by hand.
#   cmake -DMAIN=main.cpp -DPLAIN=plain.cpp -DPASS=tail.cpp -DOUT=copies/tail.cpp -P make-copy.cmake
file(READ ${MAIN} program)
file(READ ${PLAIN} plainPass)
file(READ ${PASS} changedPass)
string(FIND "${program}" "${plainPass}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${MAIN} does not hold the pass of ${PLAIN} word for word, so ${PASS} "
                      "cannot take its place: make ${PLAIN} (and the copies) read as the pass "
                      "in ${MAIN} does")
endif()
string(REPLACE "${plainPass}" "${changedPass}" copy "${program}")
file(WRITE ${OUT}.new "${copy}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
