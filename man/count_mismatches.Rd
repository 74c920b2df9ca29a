\name{count_mismatches}
\alias{count_mismatches}
\title{Count mismatching loci between offspring and candidate parents}
\description{
For every offspring and candidate, the number of loci at which they share no
allele (loci where either is missing do not count). With repeat samples the
first non-missing sample of each individual at each locus is used.
}
\usage{
count_mismatches(data)
}
\arguments{
  \item{data}{a \code{"deredov_data"} object from \code{\link{prepare_data}}
    (codominant markers).}
}
\value{
The candidate table of \code{data} (\code{offspring}, \code{candidate},
\code{role}, \code{excluded}) with a column \code{mismatches}.
}
\seealso{\code{\link{prepare_data}} (argument \code{max_mismatch}),
  \code{\link{screen_pairs}}}
\examples{
sim <- simulate_parentage(n_offspring = 10, n_dams = 5, n_sires = 5,
                          n_loci = 6, seed = 1)
dat <- prepare_data(sim$genotypes, sim$candidates)
head(count_mismatches(dat))
}
