# Development tasks. R packages the project needs are installed by
# tools/install-deps.R into the user library when missing.
R ?= R
RSCRIPT ?= Rscript
LIB := $(CURDIR)/.lib

.PHONY: deps install test demo bench check clean

deps:
	@$(RSCRIPT) tools/install-deps.R

install: deps
	@mkdir -p $(LIB)
	@$(R) CMD INSTALL --preclean --no-test-load --library=$(LIB) . >$(LIB)/install.log 2>&1 || (cat $(LIB)/install.log; exit 1)

test: install
	@R_LIBS=$(LIB) $(RSCRIPT) tools/run-tests.R

demo: install
	@R_LIBS=$(LIB) $(RSCRIPT) inst/demo/demo.R

bench: install
	@R_LIBS=$(LIB) $(RSCRIPT) bench/run.R
	@R_LIBS=$(LIB) $(RSCRIPT) bench/peers.R
	@R_LIBS=$(LIB) $(RSCRIPT) bench/sibships.R --nitt=400 --sequoia-limit=1200

check: deps
	@cd /tmp && $(R) CMD build $(CURDIR) && _R_CHECK_FORCE_SUGGESTS_=false $(R) CMD check --no-manual Deredov_*.tar.gz

clean:
	rm -rf $(LIB) src/*.so
	find src -name "*.o" -delete
