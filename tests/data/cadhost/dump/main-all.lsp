(setq selset (ssget "_X"))
(if selset
  (progn
    (setq ff (open "@DUMP@" "w") i 0)
    (while (setq en (ssname selset i))
      (_zapisz en)
      (cond
        ((= (_dxf 0 (entget en)) "POLYLINE")
         (setq en (entnext en))
         (while (= (_dxf 0 (entget en)) "VERTEX") (_zapisz en) (setq en (entnext en))))
        ((and (= (_dxf 0 (entget en)) "INSERT") (= (_dxf 66 (entget en)) 1))
         (setq en (entnext en))
         (while (= (_dxf 0 (entget en)) "ATTRIB") (_zapisz en) (setq en (entnext en)))))
      (setq i (1+ i)))
    (close ff)))
