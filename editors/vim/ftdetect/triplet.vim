" triplet's sources: *.src files.
autocmd BufRead,BufNewFile *.src setfiletype triplet
" A new source is DOS text: lines that end in LF alone would all be one line to the translator.
autocmd BufNewFile *.src setlocal fileformat=dos
