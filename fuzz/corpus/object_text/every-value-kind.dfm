object Report: TppReport [2]
  Left = -12
  Top = 300
  Width = 70000
  Big = 5000000000
  Hex = $7FFF
  Ratio = 1.5
  Tiny = 1E-4940
  Cash = 12.3456c
  Caption = 'Tab'#9'quote '''#13#10'end'
  Wide = 'Gr'#246#223'e '#8364
  Kind = rbText
  Visible = True
  Enabled = False
  Link = nil
  Style = [fsBold, fsItalic]
  Empty = []
  Lines.Strings = (
    'one'
    'two')
  Numbers = (1 -2 300)
  Data = {0102 0304 AbCdeF}
  Columns = <
    item
      Width = 10
    end
    item
    end>
  inherited Band: TppBand
    inline Label1: TppLabel [0]
      Text = 'x'
    end
  end
end
