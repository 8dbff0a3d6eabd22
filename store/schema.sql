CREATE TABLE IF NOT EXISTS Geral (Endereco INTEGER PRIMARY KEY, NomeServo TEXT, ParcReset DATETIME);
CREATE TABLE IF NOT EXISTS tbHorimetro (id INTEGER PRIMARY KEY, Endereco INTEGER, NomeServo TEXT, Contador LARGEINT, TotPulso LARGEINT, ContHor INTEGER, DataLin DATE, Hon TEXT, Hoff TEXT, HLinOn TEXT, HLinOff TEXT, TrabOn TEXT, TOff TEXT, TEnerg TEXT, HTotal TEXT, DataTx TEXT, HoraTx TEXT);
CREATE INDEX IF NOT EXISTS ixHorimetroEnderecoData ON tbHorimetro (Endereco, DataLin);
CREATE TABLE IF NOT EXISTS Manutencao (Endereco INTEGER PRIMARY KEY, NomeServo TEXT, TotOn FLOAT, TotOff FLOAT, TotLin FLOAT, PrevOn FLOAT, PrevOff FLOAT, PrevLin FLOAT);
CREATE TABLE IF NOT EXISTS ManTempo (id INTEGER PRIMARY KEY, Endereco INTEGER, Manutencao TEXT, Periodo FLOAT, TempoIni FLOAT, TempoRes FLOAT);
CREATE TABLE IF NOT EXISTS ManSinal (ID INTEGER PRIMARY KEY, Endereco INTEGER, NomeServo TEXT, Manutencao TEXT, Periodo FLOAT, TempoRes FLOAT);
CREATE TABLE IF NOT EXISTS tbFalhas (id INTEGER PRIMARY KEY, Endereco INTEGER, NomeServo TEXT, Data_Tx DATE, Hora_Tx TIME, Estado_Servo TEXT, Motivo_Falha VARCHAR(255));
CREATE INDEX IF NOT EXISTS ixHorimetroEndereco ON tbHorimetro (Endereco);
CREATE INDEX IF NOT EXISTS ixHorimetroDataIlegivel ON tbHorimetro (Endereco) WHERE DataLin NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*';
