" Vim syntax file for triplet's sources, and triplet-lint as the compiler.
" The first line is the header line, copied as it is; on every other line the
" first field is the mnemonic, then up to two operands (a '#' in front marks
" one), and anything behind a third space is ignored.
if exists("b:current_syntax")
  finish
endif

syntax case match
syntax match tripletHeader "\%1l.*"
syntax keyword tripletMnemonic add sub mul del div mod sin cos tg ctg step mov arctg exp round rnd sign sqr log abs goto ifgoto contained
syntax match tripletLine "\%>1l^[^ ]*" contains=tripletMnemonic nextgroup=tripletOperand
syntax match tripletOperand " #\=[^ ]*" contained contains=tripletMark,tripletNumeral nextgroup=tripletOperand2
syntax match tripletOperand2 " #\=[^ ]*" contained contains=tripletMark,tripletNumeral nextgroup=tripletIgnored
syntax match tripletIgnored " .*" contained
syntax match tripletMark "#" contained
syntax match tripletNumeral "[0-9]\+" contained

highlight default link tripletHeader String
highlight default link tripletMnemonic Keyword
highlight default link tripletMark Operator
highlight default link tripletNumeral Number
highlight default link tripletIgnored Comment

" :make lints the file; each finding lands in the quickfix list on its line.
setlocal makeprg=triplet-lint\ %
setlocal errorformat=%f:%l:%c:\ warning:\ %m

let b:current_syntax = "triplet"
