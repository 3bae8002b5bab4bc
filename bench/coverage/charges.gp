# SPDX-License-Identifier: MIT
# The charges plot: the battery's charge and the share of the reachable floor
# cleaned against simulated minutes, one panel a job of several charges.
#   gnuplot -e "data='charges.dat'; titles='\"flat\" \"a house\"'; out='charges.svg'" charges.gp
# charges.dat holds one block a job (rvc-coverage --out): minute, then the
# charge and the cleaned share in per cent.
set terminal svg size 1200,440 dynamic font "sans,13" background rgb "white"
set output out
jobs = words(titles)
set multiplot layout 1, jobs title "A job of several charges, map strategy (simulated time)" font "sans,15"
set yrange [0:104]
set ytics 0, 20, 100
set grid lc rgb "#dddddd"
set xlabel "simulated minutes"
set key below horizontal
do for [panel = 1:jobs] {
    set title word(titles, panel)
    if (panel == 1) { set ylabel "%" } else { unset ylabel }
    plot data index (panel - 1) using 1:2 with lines lw 2 lc rgb "#d95f02" title "charge", \
         ''   index (panel - 1) using 1:3 with lines lw 2 lc rgb "#1b9e77" title "cleaned"
}
unset multiplot
