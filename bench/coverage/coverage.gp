# SPDX-License-Identifier: MIT
# The coverage plot: the share of the reachable floor cleaned against
# simulated minutes, one line a strategy, one panel a shipped map.
#   gnuplot -e "data='curves.dat'; maps='flat island living-room'; out='coverage.svg'" coverage.gp
# curves.dat holds one block a map (rvc-coverage --out): minute, then the
# per cent for wall, bounce and map.
set terminal svg size 1200,440 dynamic font "sans,13" background rgb "white"
set output out
panels = words(maps)
set multiplot layout 1, panels title "Floor cleaned, by strategy (simulated time)" font "sans,15"
set xrange [0:60]
set yrange [0:104]
set xtics 0, 15, 60
set ytics 0, 20, 100
set grid lc rgb "#dddddd"
set xlabel "simulated minutes"
set key below horizontal
do for [panel = 1:panels] {
    set title word(maps, panel)
    if (panel == 1) { set ylabel "% of reachable floor" } else { unset ylabel }
    plot data index (panel - 1) using 1:2 with lines lw 2 lc rgb "#d95f02" title "wall", \
         ''   index (panel - 1) using 1:3 with lines lw 2 lc rgb "#7570b3" title "bounce", \
         ''   index (panel - 1) using 1:4 with lines lw 2 lc rgb "#1b9e77" title "map"
}
unset multiplot
