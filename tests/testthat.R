library(testthat)
library(Deredov)
test_check("Deredov")
