(setq f (open "x" "a")
(princ "unclosed)