object A: TB
  X = 1
  Y = 'a'#13#10'b'
end
