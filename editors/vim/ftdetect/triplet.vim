" triplet's sources: *.src files.
autocmd BufRead,BufNewFile *.src setfiletype triplet
