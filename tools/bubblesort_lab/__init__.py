"""The growth lab's code, which tools/bubblesort-growth (bin/bubblesort-growth once installed)
runs: reading and checking a run (reading, sorts), running the program (running), figures and
notes (figures), table, CSV and plot (output), and the command line (cli). common holds what
the class server shares with it."""
