;;; emacs_client.el --- triplet-lsp under Emacs's eglot, started by the editors' guide  -*- lexical-binding: t -*-
;;
;; Runs the guide's first Emacs Lisp block word for word, opens a source,
;; waits for the diagnostics, asks for a hover, formats and saves the file,
;; and checks each answer.  Ends Emacs with 0 when all holds, 1 otherwise.
;;
;;   PATH=dir/of/triplet-lsp:$PATH TRIPLET=path/to/triplet TRIPLET_SCRATCH=dir \
;;     TRIPLET_EDITORS_GUIDE=docs/editors.md emacs --batch -l emacs_client.el

(require 'cl-lib)
(require 'subr-x)

(defvar failures nil)

(defun expect (what got want)
  (unless (equal got want)
    (push (format "%s: got %S, want %S" what got want) failures)))

(defun guide-setup ()
  "The first Emacs Lisp block of the editors' guide."
  (with-temp-buffer
    (insert-file-contents (getenv "TRIPLET_EDITORS_GUIDE"))
    (goto-char (point-min))
    (unless (re-search-forward "^```elisp\n\\(\\(?:.\\|\n\\)*?\\)\n```$" nil t)
      (error "The editors' guide has no Emacs Lisp block"))
    (match-string 1)))

(defun code-of (path)
  "The code file triplet writes for the source file PATH."
  (let ((code (concat path ".code")))
    (ignore-errors (delete-file code))
    (unless (eql 0 (call-process (getenv "TRIPLET") nil nil nil path code))
      (error "triplet failed on %s" path))
    (with-temp-buffer
      (set-buffer-multibyte nil)
      (insert-file-contents-literally code)
      (buffer-string))))

(defun write-bytes (path bytes)
  (with-temp-file path
    (set-buffer-multibyte nil)
    (setq buffer-file-coding-system 'no-conversion)
    (insert bytes)))

(defun diagnostics-found ()
  "Each diagnostic as (LINE COLUMN CODE), LINE from 0 as the protocol counts it."
  (sort (mapcar (lambda (diagnostic)
                  (let ((start (flymake-diagnostic-beg diagnostic)))
                    (list (1- (line-number-at-pos start))
                          (save-excursion (goto-char start) (current-column))
                          (when (string-match "\\[\\([a-z-]+\\)\\]" (flymake-diagnostic-text diagnostic))
                            (match-string 1 (flymake-diagnostic-text diagnostic))))))
                (flymake-diagnostics))
        (lambda (a b) (or (< (car a) (car b)) (and (= (car a) (car b)) (< (cadr a) (cadr b)))))))

(defun wait-for (test)
  "Waits as the command loop does, running what waits for a command's end."
  (cl-loop repeat 100 until (funcall test)
           do (run-hooks 'post-command-hook) (accept-process-output nil 0.1))
  (funcall test))

(defun run ()
  ;; Emacs activates the installed packages before init.el; --batch does not.
  (package-activate-all)
  (eval (car (read-from-string (concat "(progn " (guide-setup) ")"))) t)
  (let* ((source (expand-file-name "demo.src" (getenv "TRIPLET_SCRATCH")))
         ;; A lone LF in the second line: the editor's lines and the translator's differ from there on.
         (original nil))
    (write-bytes source "demo 1\r\nx\nadd 300\r\nADD 5 #7\r\n")
    (setq original (code-of source))
    (find-file source)
    (expect "the mode" major-mode 'triplet-mode)
    ;; eglot-ensure connects once the command that opened the file is done.
    (expect "the diagnostics arrived" (wait-for (lambda () (>= (length (flymake-diagnostics)) 4))) t)
    (expect "the diagnostics, on the editor's lines" (diagnostics-found)
            '((1 0 "unknown-mnemonic") (1 1 "lone-lf") (2 4 "operand-overflow") (3 0 "unknown-mnemonic")))
    (goto-char (point-min))
    (forward-line 3)
    (forward-char 1)
    (expect "the hover"
            (plist-get (plist-get (jsonrpc-request (eglot--current-server-or-lose) :textDocument/hover
                                                   (eglot--TextDocumentPositionParams))
                                  :contents)
                       :value)
            "record 03 06 08 at code offset 0x0000000b; carried in: operation code 1, operands 44 and 0; leaves operation code 2")
    (eglot-format-buffer)
    (expect "the formatted text" (buffer-string) "demo 1\r\nadd 44\r\nsub 5 #7\r\n")
    (save-buffer)
    (expect "the formatted file's code file" (equal (code-of source) original) t))
  ;; A file of CR LF alone, which Emacs would read as DOS text: its CRs reach the server.
  (let ((source (expand-file-name "clean.src" (getenv "TRIPLET_SCRATCH"))))
    (write-bytes source "demo 1\r\nadd 300\r\n")
    (find-file source)
    ;; With no display, flymake waits for one: start it once eglot manages the buffer.
    (expect "eglot manages the second source" (wait-for #'eglot-managed-p) t)
    (flymake-start)
    (expect "a CR LF file's diagnostics arrived" (wait-for (lambda () (and (flymake-diagnostics) t))) t)
    (expect "a CR LF file's diagnostics" (diagnostics-found) '((1 4 "operand-overflow")))))

(condition-case failure (run)
  (error (push (format "stopped: %S" failure) failures)))
(dolist (failure (reverse failures)) (message "%s" failure))
(message "%s: triplet-lsp under eglot" (if failures "FAILED" "passed"))
(kill-emacs (if failures 1 0))
