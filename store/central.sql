-- The plant's central database: every line's rows, tagged with the line they came from. A row is
-- keyed by (line, generation, local id): a local table emptied and filled again gives its ids anew
-- under a new generation, so nothing collected later overwrites the history. Rows are never deleted
-- here when they are deleted on a line. Applying this file again changes nothing. Line names and
-- ISO dates compare byte by byte (COLLATE "C"): the keys and indexes need no language rules, and a
-- first sync of a million rows spends its time on rows, not on collation.
CREATE TABLE IF NOT EXISTS tbHorimetro (
  Linha TEXT COLLATE "C" NOT NULL, Geracao BIGINT NOT NULL, id BIGINT NOT NULL,
  Endereco INTEGER, NomeServo TEXT, Contador BIGINT, TotPulso BIGINT, ContHor INTEGER, DataLin TEXT COLLATE "C",
  Hon TEXT, Hoff TEXT, HLinOn TEXT, HLinOff TEXT, TrabOn TEXT, TOff TEXT, TEnerg TEXT, HTotal TEXT,
  DataTx TEXT, HoraTx TEXT,
  PRIMARY KEY (Linha, Geracao, id));
-- The figures read one device of one line over a date range.
CREATE INDEX IF NOT EXISTS ixHorimetroLinhaEnderecoData ON tbHorimetro (Linha, Endereco, DataLin);
CREATE TABLE IF NOT EXISTS tbFalhas (
  Linha TEXT COLLATE "C" NOT NULL, Geracao BIGINT NOT NULL, id BIGINT NOT NULL,
  Endereco INTEGER, NomeServo TEXT, Data_Tx TEXT COLLATE "C", Hora_Tx TEXT, Estado_Servo TEXT, Motivo_Falha VARCHAR(255),
  PRIMARY KEY (Linha, Geracao, id));
CREATE INDEX IF NOT EXISTS ixFalhasLinhaEnderecoData ON tbFalhas (Linha, Endereco, Data_Tx);
-- A fault's note written on a line after its record was sent goes to the newest record of that id.
CREATE INDEX IF NOT EXISTS ixFalhasLinhaId ON tbFalhas (Linha, id);
CREATE TABLE IF NOT EXISTS Geral (
  Linha TEXT COLLATE "C" NOT NULL, Geracao BIGINT NOT NULL, Endereco INTEGER NOT NULL,
  NomeServo TEXT, ParcReset TEXT,
  PRIMARY KEY (Linha, Geracao, Endereco));
CREATE TABLE IF NOT EXISTS Manutencao (
  Linha TEXT COLLATE "C" NOT NULL, Geracao BIGINT NOT NULL, Endereco INTEGER NOT NULL,
  NomeServo TEXT, TotOn DOUBLE PRECISION, TotOff DOUBLE PRECISION, TotLin DOUBLE PRECISION,
  PrevOn DOUBLE PRECISION, PrevOff DOUBLE PRECISION, PrevLin DOUBLE PRECISION,
  PRIMARY KEY (Linha, Geracao, Endereco));
CREATE TABLE IF NOT EXISTS ManTempo (
  Linha TEXT COLLATE "C" NOT NULL, Geracao BIGINT NOT NULL, id BIGINT NOT NULL,
  Endereco INTEGER, Manutencao TEXT, Periodo DOUBLE PRECISION, TempoIni DOUBLE PRECISION,
  TempoRes DOUBLE PRECISION,
  PRIMARY KEY (Linha, Geracao, id));
CREATE TABLE IF NOT EXISTS ManSinal (
  Linha TEXT COLLATE "C" NOT NULL, Geracao BIGINT NOT NULL, ID BIGINT NOT NULL,
  Endereco INTEGER, NomeServo TEXT, Manutencao TEXT, Periodo DOUBLE PRECISION, TempoRes DOUBLE PRECISION,
  PRIMARY KEY (Linha, Geracao, ID));
-- The machine list file of each line as last sent (line n is the device at address n).
CREATE TABLE IF NOT EXISTS Maquinas (
  Linha TEXT COLLATE "C" NOT NULL, Endereco INTEGER NOT NULL, NomeServo TEXT,
  PRIMARY KEY (Linha, Endereco));
-- Who this database is: made once by central-init, kept by a dump and its restore. A line remembers
-- what it sent per identity, so a new or another database is filled whole.
CREATE TABLE IF NOT EXISTS Identidade (
  Unica BOOLEAN NOT NULL DEFAULT true PRIMARY KEY CHECK (Unica), Uuid TEXT NOT NULL, Versao INTEGER NOT NULL);
-- The plant's time zone, written by central-init: the moments of vw_eventos and tbPeriodos are read in it.
CREATE TABLE IF NOT EXISTS FusoHorario (
  Unica BOOLEAN NOT NULL DEFAULT true PRIMARY KEY CHECK (Unica), Nome TEXT NOT NULL);
-- Each machine's days cut into the periods the program's state line counts, so SQL sums give the
-- program's worked, stopped and energized hours. A sync replaces the days its rows touched.
CREATE TABLE IF NOT EXISTS tbPeriodos (
  Linha TEXT COLLATE "C" NOT NULL, Endereco INTEGER NOT NULL, Dia DATE NOT NULL, Estado TEXT NOT NULL,
  Inicio TIMESTAMPTZ NOT NULL, Fim TIMESTAMPTZ NOT NULL, Segundos BIGINT NOT NULL,
  PRIMARY KEY (Linha, Endereco, Dia, Inicio));
-- The collected events as a BI tool reads them: the event's kind as a word and its moment in the plant's
-- time zone (none where the date or time cannot be read: the checks run in order, so a malformed text
-- never reaches a cast).
CREATE OR REPLACE VIEW vw_eventos AS
SELECT e.Linha, e.Endereco, m.NomeServo AS Maquina, e.Evento,
  CASE WHEN e.DataLin ~ '^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])$' AND e.DataLin NOT LIKE '0000%'
         AND e.Hora ~ '^([01]?[0-9]|2[0-3]):[0-5][0-9](:[0-5][0-9])?$' THEN
    CASE WHEN CAST(substr(e.DataLin, 9, 2) AS integer) <=
              extract(day FROM CAST(substr(e.DataLin, 1, 8) || '01' AS date) + interval '1 month' - interval '1 day') THEN
      CAST(e.DataLin || ' ' || e.Hora AS timestamp) AT TIME ZONE (SELECT Nome FROM FusoHorario) END END AS Momento,
  e.DataLin, e.Hora, e.Geracao, e.id
FROM (SELECT Linha, Geracao, id, Endereco, DataLin,
        CASE WHEN HLinOn <> '' THEN 'Liga' WHEN Hon <> '' THEN 'Trabalho' WHEN Hoff <> '' THEN 'Parada'
             WHEN HLinOff <> '' THEN 'Desliga' END AS Evento,
        coalesce(nullif(HLinOn, ''), nullif(Hon, ''), nullif(Hoff, ''), nullif(HLinOff, '')) AS Hora
      FROM tbHorimetro) e
LEFT JOIN Maquinas m ON m.Linha = e.Linha AND m.Endereco = e.Endereco;
